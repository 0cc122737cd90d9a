// The table-driven harness of the data-set tests: a data set described by a table typed from the
// screens' documentation (kept apart from the library's own tables), the slot, binding and
// recording control that the root object would set up, and the checks every class goes through
// (names, counts and limits, cells, bad indices, a seeded random run against a plain model).
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <ostream>
#include <cstdint>
#include <string>
#include <vector>

#include "pelo/data.h"
#include "pelo_testing/stand_ins.h"

namespace datatest {

constexpr int kInteger = 0;
constexpr int kString = 1;
constexpr int kNone = -1;  // a field index without name or storage

// One field as the UI description and the screens know it.
struct FieldCase {
  int index;
  const char* name;  // null: no name selects it
  int type;          // kInteger, kString or kNone
  int max;
  int maxLength;
  int min = 0;  // last, so that the tables of sets whose minimums are all 0 leave it out
};

// A data-set class as a test sees it, on one slot with one item count.
struct SetCase {
  const char* className;
  const char* slotName;  // null: constructed without a slot
  int itemCount;
  bool anyNameIsField0;  // GetFieldIndex answers 0 for every name
  std::vector<FieldCase> fields;  // every field index, in order
  peloxx::IDataSet* (*make)(unsigned int itemCount, peloxx::IDataSlot* slot);
};

// For test names: the class, its item count and "NoSlot" when it has none.
std::string CaseName(const SetCase& c);
inline void PrintTo(const SetCase& c, std::ostream* os) { *os << CaseName(c); }

// A slot named like the set's, a binding on it and a recording control, as the root object would
// have them for a screen; the control is bound by Bind (which activates the slot).
class SlotBench {
 public:
  explicit SlotBench(const char* slotName);
  ~SlotBench();
  SlotBench(const SlotBench&) = delete;
  SlotBench& operator=(const SlotBench&) = delete;

  peloxx::DataSlot& slot() { return *slot_; }
  peloxx::DataBinding& binding() { return *binding_; }
  pelotest::RecordingControl& control() { return *control_; }
  void Bind() { binding_->AddControl(control_); }
  void Unbind() { binding_->RemoveControl(control_); }

 private:
  peloxx::DataSlot* slot_;
  peloxx::DataBinding* binding_;
  pelotest::RecordingControl* control_;
};

// A data set of a case made ready for the checks: on its slot (held by the slot), or without one
// (held here, released at the end).
class Subject {
 public:
  explicit Subject(const SetCase& c);
  ~Subject();
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;

  peloxx::IDataSet& set() { return *set_; }
  SlotBench* bench() { return bench_.get(); }

 private:
  std::unique_ptr<SlotBench> bench_;
  peloxx::IDataSet* set_;
};

// Captures what peloDebugMessage writes, line by line, for its lifetime (and forgets the data
// sets' earlier reports so each prints afresh).
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;
  std::vector<std::string> Take();  // the complete lines so far, emptied

 private:
  static void Write(const char* text, void* self);
  std::string pending_;
};

// Everything a set holds, cell by cell: to show that an operation changed nothing.
struct Snapshot {
  std::vector<int> integers;
  std::vector<std::string> texts;  // bytes, then the encoding as a suffix
  bool operator==(const Snapshot& other) const { return integers == other.integers && texts == other.texts; }
};
Snapshot Take(const SetCase& c, peloxx::IDataSet& set);

// The checks. Each reaches the set through the IDataSlot (when the case has a slot) as the engine
// does, else through the IDataSet.
void ExpectNames(const SetCase& c, peloxx::IDataSet& set);
void ExpectCountsAndLimits(const SetCase& c, Subject& subject);
void ExpectCellsApart(const SetCase& c, Subject& subject);
void ExpectTextRules(const SetCase& c, Subject& subject);
void ExpectBadIndicesChangeNothing(const SetCase& c, Subject& subject);
void RunAgainstModel(const SetCase& c, Subject& subject, uint32_t seed, int steps);

}  // namespace datatest
