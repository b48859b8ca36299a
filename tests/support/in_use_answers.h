// A test's answers to a run's question about programs in use: given in turn
// from a list (Cancel once it runs out), with what each question showed.
#pragma once
#include <functional>
#include <vector>

#include "ProgramsInUse.h"

namespace testsupport {

struct InUseAnswers {
  std::vector<TInUseAnswer> answers;
  std::vector<std::vector<TProgramInUse>> asked;
  std::function<void()> onAsk;  // while the question is open
  TInUseAnswer Next(const std::vector<TProgramInUse>& programs) {
    asked.push_back(programs);
    if (onAsk) onAsk();
    return asked.size() <= answers.size() ? answers[asked.size() - 1] : TInUseAnswer::Cancel;
  }
};

}  // namespace testsupport
