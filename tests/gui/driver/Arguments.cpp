/*
 * Sorts a command's words into named options and positional words once, in the constructor, and
 * the lookups then scan the stored options in order, so the first of a repeated option wins. A
 * switch is stored with the value "1".
 */
#include <cstring>

#include "tests/gui/driver/Commands.h"
#include "tests/gui/driver/Text.h"

namespace guidriver {

// Options that take no value.
static const char* const kSwitches[] = {"visible", "keep-open", "hidden", "ticks"};

static bool IsSwitch(const std::string& name) {
  for (const char* candidate : kSwitches) {
    if (name == candidate) return true;
  }
  return false;
}

Arguments::Arguments(const std::vector<std::string>& words) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A bare "--" is too short to name an option and counts as positional.
    if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
      std::string name = word.substr(2);
      // An option in last place has no word left to take, so it also gets "1".
      if (IsSwitch(name) || i + 1 == words.size()) {
        options_.emplace_back(name, "1");
      } else {
        // The next word is consumed whatever it looks like, even one starting with "--".
        options_.emplace_back(name, words[++i]);
      }
    } else {
      positional_.push_back(word);
    }
  }
}

std::string Arguments::Option(const char* name, const std::string& fallback) const {
  for (const auto& option : options_) {
    if (option.first == name) return option.second;
  }
  return fallback;
}

bool Arguments::HasOption(const char* name) const {
  for (const auto& option : options_) {
    if (option.first == name) return true;
  }
  return false;
}

unsigned long long Arguments::Number(const char* name, unsigned long long fallback) const {
  unsigned long long value = 0;
  return ParseNumber(Option(name), &value) ? value : fallback;
}

}  // namespace guidriver
