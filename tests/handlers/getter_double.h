// A test double of the monitoring interface's row getters. Each getter
// serves the rows a test puts into its table, keyed in instance order (a
// string component as its length followed by its characters, so the order
// of the keys is the order of the instances), and records every call with
// its arguments in the getter's own order.
#ifndef QS_TESTS_HANDLERS_GETTER_DOUBLE_H
#define QS_TESTS_HANDLERS_GETTER_DOUBLE_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace fake {

using Key = std::vector<UINT>;

struct Table {
  std::vector<Key> rows;  // kept sorted by the double
  // Fills the value fields of a row that was found (index fields are set).
  std::function<void(void* row, const Key& key)> fill;
};

struct Call {
  std::string getter;
  std::vector<UINT> args;  // integer arguments, in the getter's order
  std::string text;        // the string argument, when the getter takes one
  int searchType;
};

// Tables by getter name ("QsGetApplRow", ...).
extern std::map<std::string, Table> tables;
extern std::vector<Call> calls;

void reset();
void addRow(const std::string& getter, const Key& key);

// A key with a string component: the integers before, the text, the rest.
Key stringKey(std::vector<UINT> before, const std::string& text, std::vector<UINT> after = {});

}  // namespace fake

#endif
