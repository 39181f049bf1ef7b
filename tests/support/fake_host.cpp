/*
 * Implements the host side of the add-in contract for tests. It converts between char16_t strings
 * and zero-terminated 16-bit arrays, hands the component an allocator that tracks each block it
 * gives out, and records events and error reports under one mutex so test threads can wait on them
 * with deadlines. AddInLibrary resolves the three exports once. Component uses them to create an
 * object, connects it to a FakeHost and then a FakeMemoryManager, and looks up properties and
 * methods by name. Text read back from the component is freed through the same allocator, so
 * liveBlocks can be checked for balance.
 */
#include "fake_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "library_loader.h"

namespace velmor_test {

// The terminating zero is appended because the interface takes C-style strings; "ab" becomes {'a',
// 'b', 0}.
std::vector<uint16_t> to_interface(const std::u16string& text) {
    std::vector<uint16_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

std::u16string from_interface(const uint16_t* text) {
    std::u16string out;
    // A null pointer reads as empty text rather than failing.
    if (text == nullptr) return out;
    for (const uint16_t* c = text; *c != 0; ++c) out.push_back(static_cast<char16_t>(*c));
    return out;
}

FakeMemoryManager::~FakeMemoryManager() {
    // Blocks the component never freed are released when the manager goes, so a test need not
    // clean up after a leak.
    for (void* block : m_blocks) std::free(block);
}

bool FakeMemoryManager::AllocMemory(void** pMemory, unsigned long ulCountByte) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // This is recorded before the refusal check, so a test can see the size asked for even when
    // the request is refused.
    m_lastRequest = ulCountByte;
    if (m_refuse) return false;
    *pMemory = std::malloc(ulCountByte == 0 ? 1 : ulCountByte);
    if (*pMemory == nullptr) return false;
    m_blocks.push_back(*pMemory);
    return true;
}

void FakeMemoryManager::FreeMemory(void** pMemory) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find(m_blocks.begin(), m_blocks.end(), *pMemory);
    // Only pointers this manager handed out may be freed; anything else, including a second free
    // of the same block, throws.
    if (it == m_blocks.end()) throw std::logic_error("freeing a block this host never gave");
    m_blocks.erase(it);
    std::free(*pMemory);
    *pMemory = nullptr;
}

int FakeMemoryManager::liveBlocks() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_blocks.size());
}

bool FakeHost::SetEventBufferDepth(long lDepth) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_depth = lDepth;
    // Each call is counted even when the depth stays the same, so a test can tell whether the
    // component asked at all.
    ++m_depthChanges;
    return true;
}

long FakeHost::GetEventBufferDepth() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_depth;
}

bool FakeHost::ExternalEvent(uint16_t* wszSource, uint16_t* wszMessage, uint16_t* wszData) {
    RecordedEvent event{from_interface(wszSource), from_interface(wszMessage),
                        from_interface(wszData), 0};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The depth is read at arrival under the lock, pairing each event with the buffer depth in
        // force at that moment.
        event.depthWhenRaised = m_depth;
        m_events.push_back(std::move(event));
    }
    // The notification comes after the lock is released. waitForEvents and waitForErrors share
    // this variable, and each rechecks its own predicate.
    m_arrived.notify_all();
    return true;
}

bool FakeHost::AddError(unsigned short wcode, const uint16_t* source, const uint16_t* descr,
                        long scode) {
    // The reporting thread's id is kept so a test can check which thread each report came from.
    RecordedError error{wcode, from_interface(source), from_interface(descr), scode,
                        std::this_thread::get_id()};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_errors.push_back(std::move(error));
    }
    m_arrived.notify_all();
    // The listener runs outside the lock, so it can call the component, which may report again,
    // without blocking on m_mutex.
    if (m_errorListener) m_errorListener();
    return true;
}

std::vector<RecordedError> FakeHost::errors() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
}

bool FakeHost::waitForErrors(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_arrived.wait_for(lock, timeout, [&] { return m_errors.size() >= count; });
}

void FakeHost::setDepth(long depth) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_depth = depth;
}

int FakeHost::depthChanges() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_depthChanges;
}

std::vector<RecordedEvent> FakeHost::events() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

bool FakeHost::waitForEvents(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_arrived.wait_for(lock, timeout, [&] { return m_events.size() >= count; });
}

AddInLibrary::AddInLibrary(const std::string& path) {
    m_library = load_library(path);
    if (m_library == nullptr) {
        // The constructor does not throw; the loader's reason stays in m_error for tests to check
        // through loaded() and error().
        m_error = "cannot load " + path + ": " + last_library_error();
        return;
    }
    getClassObject = reinterpret_cast<GetClassObjectPtr>(symbol("GetClassObject"));
    destroyObject = reinterpret_cast<DestroyObjectPtr>(symbol("DestroyObject"));
    getClassNames = reinterpret_cast<GetClassNamesPtr>(symbol("GetClassNames"));
    // A library that lacks an export keeps this message, while loaded() still returns true.
    if (getClassObject == nullptr || destroyObject == nullptr || getClassNames == nullptr) {
        m_error = "an export is missing from " + path;
    }
}

AddInLibrary::~AddInLibrary() {
    if (m_library != nullptr) unload_library(m_library);
}

void* AddInLibrary::symbol(const char* name) const { return find_symbol(m_library, name); }

Component::Component(AddInLibrary& library, FakeHost& host, FakeMemoryManager& memory)
    : m_library(library), m_memory(memory) {
    // GetClassObject is asked with a null class name; a zero result or a null object both count as
    // failure.
    if (m_library.getClassObject(nullptr, &m_object) == 0 || m_object == nullptr) {
        throw std::runtime_error("GetClassObject made no component");
    }
    // The host is given before the allocator; until setMemManager runs, the component has none of
    // this host's memory to return text in.
    m_object->Init(static_cast<IAddInDefBaseEx*>(&host));
    m_object->setMemManager(static_cast<IMemoryManager*>(&memory));
}

Component::~Component() {
    m_object->Done();
    // DestroyObject gets the address of m_object and comes from the same library that created it.
    m_library.destroyObject(&m_object);
}

long Component::prop(const char16_t* name) const {
    std::vector<uint16_t> text = to_interface(name);
    const long index = m_object->FindProp(text.data());
    // Unknown names throw instead of passing a negative index on to the component.
    if (index < 0) throw std::logic_error("no such property");
    return index;
}

bool Component::setText(const char16_t* prop_name, const std::u16string& value) {
    std::vector<uint16_t> text = to_interface(value);
    tVariant var{};
    var.vt = VTYPE_PWSTR;
    var.pwstrVal = text.data();
    // wstrLen counts characters without the terminator, so "abc" gives 3. The buffer lives only
    // until this call returns.
    var.wstrLen = static_cast<uint32_t>(value.size());
    return m_object->SetPropVal(prop(prop_name), &var);
}

bool Component::setInt(const char16_t* prop_name, int32_t value) {
    tVariant var{};
    var.vt = VTYPE_I4;
    var.lVal = value;
    return m_object->SetPropVal(prop(prop_name), &var);
}

bool Component::setBool(const char16_t* prop_name, bool value) {
    tVariant var{};
    var.vt = VTYPE_BOOL;
    var.bVal = value;
    return m_object->SetPropVal(prop(prop_name), &var);
}

tVariant Component::read(const char16_t* prop_name) {
    tVariant var{};
    if (!m_object->GetPropVal(prop(prop_name), &var)) throw std::runtime_error("GetPropVal failed");
    return var;
}

std::u16string Component::readText(const char16_t* prop_name) {
    tVariant var = read(prop_name);
    if (var.vt != VTYPE_PWSTR) throw std::runtime_error("not a text");
    std::u16string text = from_interface(var.pwstrVal);
    // The text is measured up to its first zero. A length that counts the terminator, or text with
    // an embedded zero, fails here.
    if (text.size() != var.wstrLen) throw std::runtime_error("wstrLen disagrees with the text");
    void* block = var.pwstrVal;
    // The component allocated this string through FakeMemoryManager, so it is returned there; a
    // block from anywhere else would throw.
    m_memory.FreeMemory(&block);
    return text;
}

int32_t Component::readInt(const char16_t* prop_name) {
    tVariant var = read(prop_name);
    if (var.vt != VTYPE_I4) throw std::runtime_error("not an integer");
    return var.lVal;
}

bool Component::readBool(const char16_t* prop_name) {
    tVariant var = read(prop_name);
    if (var.vt != VTYPE_BOOL) throw std::runtime_error("not a boolean");
    return var.bVal;
}

bool Component::call(const char16_t* method) {
    std::vector<uint16_t> text = to_interface(method);
    const long index = m_object->FindMethod(text.data());
    if (index < 0) throw std::logic_error("no such method");
    // No parameters are passed, so only methods that take none can be called this way.
    return m_object->CallAsProc(index, nullptr, 0);
}

std::string addin_path() {
    const char* fromEnvironment = std::getenv("VELMOR_ADDIN");
    // An empty VELMOR_ADDIN counts as unset and falls back to the built path.
    if (fromEnvironment != nullptr && *fromEnvironment != 0) return fromEnvironment;
    return VELMOR_ADDIN_PATH;
}

}  // namespace velmor_test
