#pragma once

#include <string>
#include <vector>

namespace cinder::app {

// The application menu, built from the launch name. Linux has no global menu bar, so the menu is a
// model whose key equivalents the window binds, with Control in place of Command.
class AppMenu {
public:
    enum class Action { None, About, Hide, HideOthers, ShowAll, Quit };

    struct Item {
        std::string title; // empty for a separator
        Action action = Action::None;
        char key = 0; // 0: no key equivalent
        unsigned modifiers = 0; // MouseEvent's key bits (SHIFT_DOWN, ALT_DOWN, CTRL_DOWN, META_DOWN)
        bool isSeparator() const { return title.empty(); }
    };

    AppMenu() = default;
    explicit AppMenu(const std::string& appName);

    const std::vector<Item>& getItems() const { return mItems; }
    // The item whose key equivalent is exactly this key (lower case) with these modifiers, or null.
    const Item* findKeyEquivalent(char key, unsigned modifiers) const;

private:
    std::vector<Item> mItems;
};

} // namespace cinder::app
