// What each fault means to the job, in one table: what the window says while the job works
// around it, whether it is a fault of the content (which ends the job once met too often in a
// row) or of availability (tried for as long as the job runs), and what ends a run of it. The
// policy the table writes down: download/README.md, "Faults".
#pragma once

#include "download/base/Fault.h"
#include "download/JobOutcome.h"

struct FaultRule {
  Fault Met;
  JobCondition Condition;  // the window's condition while the job waits to try again
  // FailureNone for a fault of availability; else the failure the job ends with once the
  // fault has come Limit times in a row.
  JobFailure EndsAs;
  int Limit;
  // Bytes beyond the most the item has held end the run: the fault has gone.
  bool EndedByNewBytes;
};

// The rule of a fault; Fault::None's is the normal condition.
const FaultRule& RuleFor(Fault fault);
// Of two faults met together (by two segments), the one the job acts on: a refused server
// before a refused range, a refused range before a lost connection.
Fault Graver(Fault a, Fault b);
