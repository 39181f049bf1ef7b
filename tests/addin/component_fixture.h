#pragma once
// A component made by the library under test and connected to a fake host.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_host.h"

namespace velmor_test {

// What a component says of the port it is given: Claimed read first (a probe), then Claim.
inline std::string claim_outcome(Component& component) {
    const bool claimed = component.readBool(u"Claimed");
    const bool claim = component.call(u"Claim");
    return std::string("Claimed ") + (claimed ? "true" : "false") + ", Claim " +
           (claim ? "true" : "false");
}
constexpr const char* kRefused = "Claimed true, Claim false";

class ComponentFixture : public ::testing::Test {
protected:
    AddInLibrary m_library{addin_path()};
    FakeHost m_host;
    FakeMemoryManager m_memory;
    std::unique_ptr<Component> m_component;

    void SetUp() override {
        ASSERT_EQ(m_library.error(), "");
        m_component = std::make_unique<Component>(m_library, m_host, m_memory);
    }
    Component& component() { return *m_component; }
};

}  // namespace velmor_test
