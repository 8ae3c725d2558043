#pragma once

#include <map>
#include <string>
#include <vector>

namespace orvane::test {

// The properties of one PipeWire node as pw-cli prints them (key = "value").
using NodeProperties = std::map<std::string, std::string>;

// Every node the daemon of this process's PipeWire session lists (pw-cli ls Node).
std::vector<NodeProperties> listNodes();
// The node of that node.name in the list, or null.
const NodeProperties* findNode(const std::vector<NodeProperties>& nodes, const std::string& name);
// Whether the daemon lists a node of that node.name now.
bool nodeListed(const std::string& name);
// How many links the daemon lists now (pw-cli ls Link).
int linkCount();

} // namespace orvane::test
