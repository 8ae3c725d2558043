/*
 * Reads PipeWire's object lists by running pw-cli and parsing its text. listNodes turns each
 * node's block into a map from key to unquoted value. findNode and nodeListed search those maps by
 * node.name, and linkCount counts the link entries. Each call runs pw-cli anew.
 */
#include "PipeWireNodes.h"

#include "Process.h"

#include <sstream>

namespace orvane::test {

std::vector<NodeProperties> listNodes()
{
    std::vector<NodeProperties> result;
    std::istringstream lines(runCommand("pw-cli ls Node 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        // Each node starts with its id line; its properties follow, one a line.
        if (line.find("\tid ") == 0 || line.find("id ") == 0) {
            result.emplace_back();
            continue;
        }
        const auto equals = line.find(" = \"");
        // Property lines seen before the first id line have no node to go to and are skipped.
        if (equals == std::string::npos || result.empty())
            continue;
        const auto begin = line.find_first_not_of(" \t");
        // For the line node.name = "RAW", the indent is skipped. The key runs up to the space
        // before the equals sign, and the value starts after the opening quote and drops the last
        // character, the closing quote, which gives RAW.
        result.back()[line.substr(begin, equals - begin)] = line.substr(equals + 4, line.size() - equals - 5);
    }
    return result;
}

const NodeProperties* findNode(const std::vector<NodeProperties>& nodes, const std::string& name)
{
    for (const NodeProperties& node : nodes) {
        const auto it = node.find("node.name");
        if (it != node.end() && it->second == name)
            return &node;
    }
    return nullptr;
}

bool nodeListed(const std::string& name)
{
    return findNode(listNodes(), name) != nullptr;
}

int linkCount()
{
    const std::string list = runCommand("pw-cli ls Link");
    int count = 0;
    // The search restarts one character past each match, so every occurrence is counted once.
    for (size_t at = list.find("Interface:Link"); at != std::string::npos; at = list.find("Interface:Link", at + 1))
        ++count;
    return count;
}

} // namespace orvane::test
