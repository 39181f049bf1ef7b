/*
 * Implements the host-facing add-in object: it lists its properties and methods by number and
 * name, passes line settings to the platform port reader, and turns the reader's callbacks into
 * host events and error reports. The host calls Init and setMemManager first, then dispatches
 * Get/SetPropVal and CallAsProc by number into the private getters, setters and calls, which
 * convert tVariant values. Claim opens the reader, whose own thread then calls OnRead and
 * OnLineLost. The event texts are the state shared across threads: setters publish a fresh
 * immutable record under a mutex and bump a version, and OnRead refreshes its cached copy only
 * when that version moves.
 */
#include "scandor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "component_locale.h"
#include "log_event.h"
#include "scandor_names.h"
#include "string_conv.h"
#include "wchar_wrapper.h"

namespace {

constexpr long kVersion = 2000;  // outside 1000-1999: hosts give every request its own object
// OnRead raises the host's event queue to at least this depth before each event and never lowers a
// larger one.
constexpr long kEventBufferDepth = 100;
const wchar_t kExtensionName[] = L"Scandor";
// The error code of the component's own reports: a claim refused, a claimed line gone. Its
// scode is 0, so no bridge turns a report into a failure of the call that made it.
constexpr unsigned short kReportCode = 1001;
// A page's port name is quoted in a report only this far.
constexpr size_t kQuotedPortLength = 256;

// Each unit keeps only its low 16 bits and a 0 unit is appended; the texts passed here are plain
// ASCII constants, where that changes nothing.
std::vector<uint16_t> to_interface_text(const wchar_t* text) {
    std::vector<uint16_t> out;
    for (const wchar_t* c = text; *c != 0; ++c) out.push_back(static_cast<uint16_t>(*c & 0xFFFF));
    out.push_back(0);
    return out;
}

// The copy includes the terminator: "AB" gives three units, 'A', 'B', 0.
std::vector<uint16_t> copy_interface_text(const uint16_t* text) {
    return std::vector<uint16_t>(text, text + getLenShortWcharStr(text) + 1);
}

// "Port NAME" and `rest` in interface form, zero-terminated, the name cut to its first
// kQuotedPortLength characters (never inside a surrogate pair).
std::vector<uint16_t> port_report(const std::wstring& port, const std::wstring& rest) {
    // A 300-character name keeps 256 units; where wchar_t is 16 bits and unit 256 is a high
    // surrogate (0xD800–0xDBFF, which the 0xFC00 mask selects), it is dropped, leaving 255.
    std::wstring text = port.substr(0, kQuotedPortLength);
    const bool halfPair = sizeof(wchar_t) == 2 && text.size() == kQuotedPortLength &&
                          (static_cast<unsigned>(text.back()) & 0xFC00) == 0xD800;
    if (halfPair) text.pop_back();
    text = L"Port " + text + rest;
    // The units are copied into a vector the caller owns before the wrapper goes out of scope.
    WcharWrapper units(text.c_str());
    return copy_interface_text(static_cast<const uint16_t*>(units));
}

bool is_text(const tVariant* var) {
    return var != nullptr && var->vt == VTYPE_PWSTR && var->pwstrVal != nullptr;
}

// An integer setting from VTYPE_I4, or VTYPE_R8 cut toward zero. A real number that no int
// can hold (or NaN) is refused rather than converted, which would be undefined.
bool integer_value(const tVariant* var, int* value) {
    if (var == nullptr) return false;
    if (var->vt == VTYPE_I4) {
        *value = var->lVal;
        return true;
    }
    if (var->vt != VTYPE_R8) return false;
    // 3.9 becomes 3 and -3.9 becomes -3; 3e9 fails the range test, and NaN fails both comparisons,
    // so the negated test refuses it too.
    const double truncated = std::trunc(var->dblVal);
    if (!(truncated >= std::numeric_limits<int>::min() &&
          truncated <= std::numeric_limits<int>::max())) {
        return false;
    }
    *value = static_cast<int>(truncated);
    return true;
}

// Every integer property is handed back as VTYPE_I4, whatever type it was set with.
bool put_integer(tVariant* var, int value) {
    if (var == nullptr) return false;
    var->vt = VTYPE_I4;
    var->lVal = value;
    return true;
}

}  // namespace

// The reader reports to this object; until a page sets them, events are named "Scandor" with the
// description "Barcode".
Scandor::Scandor()
    : m_portReader(make_serial_port_reader(this)),
      m_eventTexts(std::make_shared<const EventTexts>(
          EventTexts{to_interface_text(L"Scandor"), to_interface_text(L"Barcode")})) {}

// Releases a held claim through doClose, so the reader is closed before the members go.
Scandor::~Scandor() { doClose(); }

// Stored atomically because the reader's thread loads it in OnRead and reportError; a null
// connection is stored but reported as failure.
bool Scandor::Init(void* pConnection) {
    m_iConnect.store(static_cast<IAddInDefBase*>(pConnection));
    return pConnection != nullptr;
}

bool Scandor::setMemManager(void* mem) {
    m_iMemory = static_cast<IMemoryManager*>(mem);
    return mem != nullptr;
}

long Scandor::GetInfo() { return kVersion; }

void Scandor::Done() {}

bool Scandor::RegisterExtensionAs(uint16_t** wsExtensionName) {
    if (m_iMemory == nullptr || wsExtensionName == nullptr) return false;
    // The count comes from the array, so it includes the terminating 0; the block comes from the
    // host's memory manager.
    const size_t units = sizeof kExtensionName / sizeof kExtensionName[0];
    if (!m_iMemory->AllocMemory(reinterpret_cast<void**>(wsExtensionName),
                                static_cast<unsigned long>(units * sizeof(uint16_t)))) {
        return false;
    }
    convToShortWchar(wsExtensionName, kExtensionName, static_cast<uint32_t>(units));
    return true;
}

long Scandor::GetNProps() { return ePropLast; }

long Scandor::FindProp(const uint16_t* wsPropName) {
    if (wsPropName == nullptr) return -1;
    WcharWrapper name(wsPropName);
    // The English names are tried first, then the Russian ones; -1 when neither matches.
    const long found = findName(g_PropNames, name, ePropLast);
    return found != -1 ? found : findName(g_PropNamesRu, name, ePropLast);
}

const uint16_t* Scandor::GetPropName(long lPropNum, long lPropAlias) {
    if (lPropNum < 0 || lPropNum >= ePropLast) return nullptr;
    if (lPropAlias == 0) return allocName(g_PropNames[lPropNum]);
    if (lPropAlias == 1) return allocName(g_PropNamesRu[lPropNum]);
    return nullptr;
}

// Returns a block from the host's memory manager holding the name and its 0 unit, or null when no
// manager is set or the allocation fails.
const uint16_t* Scandor::allocName(const wchar_t* name) {
    if (m_iMemory == nullptr) return nullptr;
    const uint32_t units = static_cast<uint32_t>(std::wcslen(name)) + 1;
    uint16_t* block = nullptr;
    if (!m_iMemory->AllocMemory(reinterpret_cast<void**>(&block), units * sizeof(uint16_t))) {
        return nullptr;
    }
    convToShortWchar(&block, name, units);
    return block;
}

bool Scandor::GetPropVal(const long lPropNum, tVariant* pvarPropVal) {
    switch (lPropNum) {
        case ePropClaimed: return getClaimed(pvarPropVal);
        case ePropDataBits: return getDataBits(pvarPropVal);
        case ePropEventDescription: return getEventDescription(pvarPropVal);
        case ePropEventName: return getEventName(pvarPropVal);
        case ePropParity: return getParity(pvarPropVal);
        case ePropPort: return getPort(pvarPropVal);
        case ePropSpeed: return getSpeed(pvarPropVal);
        case ePropStopBits: return getStopBits(pvarPropVal);
        case ePropStopChar: return getStopChar(pvarPropVal);
        default: return false;
    }
}

bool Scandor::SetPropVal(const long lPropNum, tVariant* varPropVal) {
    switch (lPropNum) {
        case ePropClaimed: return setClaimed(varPropVal);
        case ePropDataBits: return setDataBits(varPropVal);
        case ePropEventDescription: return setEventDescription(varPropVal);
        case ePropEventName: return setEventName(varPropVal);
        case ePropParity: return setParity(varPropVal);
        case ePropPort: return setPort(varPropVal);
        case ePropSpeed: return setSpeed(varPropVal);
        case ePropStopBits: return setStopBits(varPropVal);
        case ePropStopChar: return setStopChar(varPropVal);
        default: return false;
    }
}

// Every property, Claimed included, is both readable and writable.
bool Scandor::IsPropReadable(const long lPropNum) { return lPropNum >= 0 && lPropNum < ePropLast; }

bool Scandor::IsPropWritable(const long lPropNum) { return lPropNum >= 0 && lPropNum < ePropLast; }

long Scandor::GetNMethods() { return eMethLast; }

long Scandor::FindMethod(const uint16_t* wsMethodName) {
    if (wsMethodName == nullptr) return -1;
    WcharWrapper name(wsMethodName);
    const long found = findName(g_MethodNames, name, eMethLast);
    return found != -1 ? found : findName(g_MethodNamesRu, name, eMethLast);
}

const uint16_t* Scandor::GetMethodName(const long lMethodNum, const long lMethodAlias) {
    if (lMethodNum < 0 || lMethodNum >= eMethLast) return nullptr;
    if (lMethodAlias == 0) return allocName(g_MethodNames[lMethodNum]);
    if (lMethodAlias == 1) return allocName(g_MethodNamesRu[lMethodNum]);
    return nullptr;
}

// No method takes parameters or returns a value, so both are called only as procedures and
// CallAsFunc refuses every call.
long Scandor::GetNParams(const long) { return 0; }

bool Scandor::GetParamDefValue(const long, const long, tVariant* pvarParamDefValue) {
    if (pvarParamDefValue != nullptr) pvarParamDefValue->vt = VTYPE_EMPTY;
    return false;
}

bool Scandor::HasRetVal(const long) { return false; }

bool Scandor::CallAsProc(const long lMethodNum, tVariant*, const long) {
    switch (lMethodNum) {
        case eMethClaim: return callClaim();
        case eMethClose: return callClose();
        default: return false;
    }
}

bool Scandor::CallAsFunc(const long, tVariant*, tVariant*, const long) { return false; }

void Scandor::SetLocale(const uint16_t* loc) { apply_component_locale(loc); }

// Runs on the reader's thread. The cached record is touched only here; the acquire load pairs with
// the release in publishEventTexts, so a changed version leads to fetching the newer record under
// the mutex.
void Scandor::OnRead(const uint16_t* code) {
    IAddInDefBase* host = m_iConnect.load();
    if (host == nullptr) return;
    if (host->GetEventBufferDepth() < kEventBufferDepth) host->SetEventBufferDepth(kEventBufferDepth);

    // The host copies the texts before it returns; the record stays alive meanwhile.
    const unsigned version = m_eventTextsVersion.load(std::memory_order_acquire);
    if (m_readerTexts == nullptr || version != m_readerTextsVersion) {
        m_readerTexts = eventTexts();
        m_readerTextsVersion = version;
    }
    // ExternalEvent takes non-const pointers, hence the casts.
    host->ExternalEvent(const_cast<uint16_t*>(m_readerTexts->name.data()),
                        const_cast<uint16_t*>(m_readerTexts->description.data()),
                        const_cast<uint16_t*>(code));
}

// Uses the report built in doClaim before Open, so nothing is allocated from the port name on this
// thread.
void Scandor::OnLineLost() { reportError(m_lineLostReport); }

void Scandor::reportError(const std::vector<uint16_t>& description) {
    IAddInDefBase* host = m_iConnect.load();
    if (host == nullptr) return;
    // Built once, on the first report, and shared by every later one.
    static const std::vector<uint16_t> source = to_interface_text(kExtensionName);
    host->AddError(kReportCode, source.data(), description.data(), 0);
}

std::shared_ptr<const Scandor::EventTexts> Scandor::eventTexts() const {
    std::lock_guard<std::mutex> lock(m_eventTextsMutex);
    return m_eventTexts;
}

// The version is bumped after the swap while still locked, so a reader that sees the new version
// and then locks gets this record or a later one.
void Scandor::publishEventTexts(std::shared_ptr<const EventTexts> texts) {
    std::lock_guard<std::mutex> lock(m_eventTextsMutex);
    m_eventTexts = std::move(texts);
    m_eventTextsVersion.fetch_add(1, std::memory_order_release);
}

bool Scandor::getClaimed(tVariant* var) {
    if (var == nullptr) return false;
    // A probe of a port not claimed takes nothing off the line, and its value is its answer:
    // it reports nothing.
    const bool value = m_bClaimed || !m_portReader->Probe();
    var->vt = VTYPE_BOOL;
    var->bVal = value;
    return true;
}

bool Scandor::setClaimed(tVariant* var) {
    // Only VTYPE_BOOL is accepted; a refused claim still returns true, its cause going out as an
    // error report instead.
    if (var == nullptr || var->vt != VTYPE_BOOL) return false;
    doClaim(var->bVal);
    return true;
}

bool Scandor::getDataBits(tVariant* var) { return put_integer(var, m_portReader->getDataBits()); }
bool Scandor::getParity(tVariant* var) { return put_integer(var, m_portReader->getParity()); }
bool Scandor::getSpeed(tVariant* var) { return put_integer(var, m_portReader->getSpeed()); }
bool Scandor::getStopBits(tVariant* var) { return put_integer(var, m_portReader->getStopBits()); }
bool Scandor::getStopChar(tVariant* var) {
    // Sign-extended through signed char, so a stop character of 0xFF reads back as -1.
    return put_integer(var, static_cast<signed char>(m_portReader->getStopChar()));
}

bool Scandor::setDataBits(tVariant* var) {
    int value = 0;
    if (!integer_value(var, &value)) return false;
    m_portReader->setDataBits(value);
    return true;
}

bool Scandor::setParity(tVariant* var) {
    int value = 0;
    if (!integer_value(var, &value)) return false;
    m_portReader->setParity(value);
    return true;
}

bool Scandor::setSpeed(tVariant* var) {
    int value = 0;
    if (!integer_value(var, &value)) return false;
    m_portReader->setSpeed(value);
    return true;
}

bool Scandor::setStopBits(tVariant* var) {
    int value = 0;
    if (!integer_value(var, &value)) return false;
    m_portReader->setStopBits(value);
    return true;
}

bool Scandor::setStopChar(tVariant* var) {
    int value = 0;
    if (!integer_value(var, &value)) return false;
    // Only the low byte is kept: 269 becomes 13, and -1 becomes 0xFF.
    m_portReader->setStopChar(static_cast<char>(static_cast<unsigned char>(value & 0xFF)));
    return true;
}

bool Scandor::getEventName(tVariant* var) {
    if (var == nullptr || m_iMemory == nullptr) return false;
    return fillVtWStr(var, eventTexts()->name.data(), m_iMemory);
}

bool Scandor::getEventDescription(tVariant* var) {
    if (var == nullptr || m_iMemory == nullptr) return false;
    return fillVtWStr(var, eventTexts()->description.data(), m_iMemory);
}

bool Scandor::setEventName(tVariant* var) {
    if (!is_text(var)) return false;
    // Copy on write: the record the reader's thread may still hold is left unchanged, and a new
    // one replaces it.
    auto texts = std::make_shared<EventTexts>(*eventTexts());
    texts->name = copy_interface_text(var->pwstrVal);
    publishEventTexts(std::move(texts));
    return true;
}

bool Scandor::setEventDescription(tVariant* var) {
    if (!is_text(var)) return false;
    auto texts = std::make_shared<EventTexts>(*eventTexts());
    texts->description = copy_interface_text(var->pwstrVal);
    publishEventTexts(std::move(texts));
    return true;
}

bool Scandor::getPort(tVariant* var) {
    if (var == nullptr || m_iMemory == nullptr) return false;
    // The port name is converted into the interface's 16-bit form before being copied into host
    // memory.
    WcharWrapper port(m_portReader->getPort().c_str());
    return fillVtWStr(var, port, m_iMemory);
}

bool Scandor::setPort(tVariant* var) {
    if (!is_text(var)) return false;
    WcharWrapper port(var->pwstrVal);
    // The new name takes effect at the next claim; an already-held claim keeps its line.
    m_portReader->setPort(static_cast<const wchar_t*>(port));
    return true;
}

bool Scandor::callClaim() { return doClaim(true); }

bool Scandor::callClose() { return doClose(); }

// False means close. An existing claim returns true without reopening, so new settings apply only
// after a close and a fresh claim.
bool Scandor::doClaim(bool claim) {
    if (!claim) return doClose();
    if (m_bClaimed) return true;
    const std::wstring& port = m_portReader->getPort();
    // Made before the reader's thread starts, which alone reads it while the claim holds.
    m_lineLostReport = port_report(port, L" went away");
    const bool claimed = m_portReader->Open();
    m_bClaimed = claimed;
    log_event("Scandor::doClaim opened=%d", claimed ? 1 : 0);
    if (claimed) return true;
    // The last step of the claim, with the component settled: the page's listener may close,
    // finish or release this object from inside the report.
    reportError(port_report(port, std::wstring(L" cannot be claimed: ") + m_portReader->refusal()));
    return false;
}

// Always succeeds; the reader is closed only while a claim is held, so repeated closes do nothing.
bool Scandor::doClose() {
    if (m_bClaimed) {
        m_portReader->Close();
        m_bClaimed = false;
    }
    return true;
}
