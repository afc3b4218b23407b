#pragma once

#include <string>
#include <vector>

namespace qm::resources {

/// The text of string id, or nullptr when the table has none.
const char *findString(int id);
/// The text of string id; empty when the table has none.
std::string loadString(int id);
/// Every id of the table, ascending.
std::vector<int> stringIds();

} // namespace qm::resources
