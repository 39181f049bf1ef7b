#pragma once
// What the component's report of a refused claim says, as the tests compare it.

#include <string>
#include <vector>

#include "fake_host.h"

namespace velmor_test {

// Why the last claim was refused, the end of its report ("... cannot be claimed: WHY"), in
// plain bytes; "" when no report came.
inline std::string last_refusal(const FakeHost& host) {
    const std::vector<RecordedError> errors = host.errors();
    if (errors.empty()) return std::string();
    const std::u16string& text = errors.back().description;
    static const std::u16string kLead = u"cannot be claimed: ";
    const size_t at = text.rfind(kLead);
    const size_t from = at == std::u16string::npos ? 0 : at + kLead.size();
    std::string out;
    for (size_t i = from; i < text.size(); ++i) {
        out.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
    }
    return out;
}

}  // namespace velmor_test
