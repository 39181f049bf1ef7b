#pragma once
// A component under Wine with the test's side of the scanner line (scanner_line.h), whose
// port it is given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component_fixture.h"
#include "scanner_line.h"

namespace velmor_test {

class ScannerLineFixture : public ComponentFixture {
protected:
    ScannerLine m_line;

    void SetUp() override {
        ComponentFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(m_line.error(), "");
        ASSERT_TRUE(component().setText(u"Port", scanner_port()));
    }

    // The data of the events so far, in order.
    std::vector<std::u16string> codes() const {
        std::vector<std::u16string> data;
        for (const RecordedEvent& event : m_host.events()) data.push_back(event.data);
        return data;
    }
};

}  // namespace velmor_test
