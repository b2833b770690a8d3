// The catalog refreshes' reports, written once per appearance of their
// cause: the keys of the previous round and of the running one per kind.
#include "qssnmpapi/catalog_report.h"

#include <set>
#include <string>
#include <vector>

namespace {

const int kKinds = 3;

struct QsReportRounds {
  std::set<std::string> previous, current;
};

QsReportRounds rounds[kKinds];
std::vector<int> openKinds;  // innermost last

bool qsKnownKind(int kind) { return kind >= 0 && kind < kKinds; }

}  // namespace

extern "C" void qsCatalogReportsBegin(int kind) {
  if (!qsKnownKind(kind)) return;
  rounds[kind].current.clear();
  openKinds.push_back(kind);
}

extern "C" void qsCatalogReportsEnd(int kind) {
  if (!qsKnownKind(kind)) return;
  rounds[kind].previous.swap(rounds[kind].current);
  rounds[kind].current.clear();
  for (size_t i = openKinds.size(); i > 0; i--) {
    if (openKinds[i - 1] != kind) continue;
    openKinds.erase(openKinds.begin() + static_cast<long>(i - 1));
    break;
  }
}

extern "C" int qsCatalogReportIsNew(const char* key) {
  // Outside every round (a reader called on its own) a report is written.
  if (openKinds.empty() || key == nullptr) return 1;
  QsReportRounds& r = rounds[openKinds.back()];
  if (!r.current.insert(key).second) return 0;
  return r.previous.count(key) == 0 ? 1 : 0;
}
