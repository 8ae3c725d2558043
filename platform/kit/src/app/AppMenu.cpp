/*
 * Builds the application menu as a fixed list, with empty items as separators, and finds the item
 * bound to a key and modifier set.
 */
#include "cinder/app/AppMenu.h"

#include "cinder/app/MouseEvent.h"

namespace cinder::app {

AppMenu::AppMenu(const std::string& appName)
    : mItems{
          {"About " + appName, Action::About, 0, 0},
          {},
          {"Hide " + appName, Action::Hide, 'h', MouseEvent::CTRL_DOWN},
          {"Hide Others", Action::HideOthers, 'h', MouseEvent::CTRL_DOWN | MouseEvent::ALT_DOWN},
          {"Show All", Action::ShowAll, 0, 0},
          {},
          {"Quit " + appName, Action::Quit, 'q', MouseEvent::CTRL_DOWN},
      }
{
}

const AppMenu::Item* AppMenu::findKeyEquivalent(char key, unsigned modifiers) const
{
    // Modifiers must match exactly, so Ctrl+Alt+H picks Hide Others, not Hide. Key 0 never
    // matches, which excludes separators and About.
    for (const auto& item : mItems)
        if (item.key != 0 && item.key == key && item.modifiers == modifiers)
            return &item;
    return nullptr;
}

} // namespace cinder::app
