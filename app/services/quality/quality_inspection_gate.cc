/*
 * Judges a list of inspection statuses and words the reason a build is held. blocksBuild and
 * blockReason fold each status the same way and look for the same two words, so a change to one
 * must be made in the other or a held build could be told it is clear.
 */
#include "app/services/quality/quality_inspection_gate.h"

#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

std::string folded(std::string_view status) { return toLowerText(trimmedText(std::string(status))); }

}  // namespace

bool QualityInspectionGate::blocksBuild(const std::vector<std::string>& statuses) {
  for (const auto& status : statuses) {
    const std::string s = folded(status);
    // Other text, the empty string included, does not hold the build, so a caller that wants a
    // missing status to count must pass "pending".
    if (s == "failed" || s == "pending") return true;
  }
  return false;
}

std::string QualityInspectionGate::blockReason(const std::vector<std::string>& statuses) {
  int failed = 0, unfinished = 0;
  for (const auto& status : statuses) {
    const std::string s = folded(status);
    if (s == "failed") ++failed;
    if (s == "pending") ++unfinished;
  }
  return reasonForCounts(failed, unfinished);
}

std::string QualityInspectionGate::reasonForCounts(int failed, int unfinished) {
  // The combined case has to come first, since either single test below would also match it and
  // drop the other count. For 2 and 1 the text names 2 failed and 1 unfinished.
  if (failed > 0 && unfinished > 0)
    return "Quality still has " + std::to_string(failed) + " failed and " +
           std::to_string(unfinished) +
           " unfinished inspection(s). Mark corrected items as passed before the build moves "
           "forward.";
  if (failed > 0)
    return "Quality still has " + std::to_string(failed) +
           " failed inspection(s). Mark each as passed after the correction before the build "
           "moves forward.";
  if (unfinished > 0)
    return "Quality still has " + std::to_string(unfinished) + " unfinished inspection(s).";
  return "Quality inspections are clear.";
}

bool QualityInspectionGate::canMarkCorrected(std::string_view status) {
  const std::string s = folded(status);
  return s == "failed" || s == "conditional";
}

}  // namespace app
