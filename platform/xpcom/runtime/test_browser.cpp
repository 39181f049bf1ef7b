// The test browser: installs the runtime's objects, loads component libraries, runs the
// main thread's loop and shuts everything down in order.

#include "xpcom_runtime/test_browser.h"

#include <stdexcept>

#include "builtin_module.h"
#include "module_library.h"
#include "nsServiceManagerUtils.h"
#include "prompt_service.h"
#include "runtime_globals.h"
#include "string_copy_watch.h"
#include "window_watcher.h"

namespace xpcom_runtime {

// Libraries are kept in load order, and only those whose module registered.
struct TestBrowser::State {
    unsigned module_version;
    RuntimeObjects objects;
    std::vector<void*> libraries;
};

namespace {

// A null error pointer drops the text.
void report(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Looks the service up by contract ID and casts the interface down to the runtime's own class.
// This holds only while the ID resolves to the built-in object registered in the constructor.
template <class Class, class Interface>
nsCOMPtr<Class> builtin_service(ComponentManager* manager, const char* contract_id) {
    nsCOMPtr<Interface> service;
    manager->GetServiceByContractID(contract_id, NS_GET_IID(Interface), getter_AddRefs(service));
    return nsCOMPtr<Class>(static_cast<Class*>(service.get()));
}

}  // namespace

// The objects are made before install_runtime publishes them, and a second browser in the process
// throws. The built-in module is registered on the manager directly, so no load hook of it runs.
TestBrowser::TestBrowser(unsigned module_version) : m_state(new State) {
    m_state->module_version = module_version;
    m_state->objects.main_thread = new MainThread();
    m_state->objects.manager = new ComponentManager();
    m_state->objects.memory = new MemoryService();
    if (!install_runtime(m_state->objects)) {
        throw std::logic_error("a test browser is already running in this process");
    }
    m_state->objects.manager->register_module(builtin_module());
}

TestBrowser::~TestBrowser() {
    // Pending events and armed timers go first (they may hold component objects), then the
    // services, then the modules' unload hooks, and only then the libraries themselves.
    m_state->objects.main_thread->shut_down();
    m_state->objects.manager->shut_down();
    // Cleared before the runtime goes, so no later copy tells a watch the test may already have
    // destroyed.
    set_string_copy_watch(nullptr);
    remove_runtime();
    // Closed in the reverse of their load order.
    for (auto it = m_state->libraries.rbegin(); it != m_state->libraries.rend(); ++it) {
        close_library(*it);
    }
}

// The load hook runs first; if it fails, nothing is registered and the hook's result is returned,
// with the reason in *error.
nsresult TestBrowser::register_module(const mozilla::Module& module, std::string* error) {
    if (module.loadProc) {
        nsresult rv = module.loadProc();
        if (NS_FAILED(rv)) {
            report(error, "the module's load hook failed");
            return rv;
        }
    }
    m_state->objects.manager->register_module(module);
    return NS_OK;
}

nsresult TestBrowser::load_component(const std::string& path, std::string* error) {
    std::string reason;
    // A failed open reports the loader's reason without the path.
    void* library = open_library(path, reason);
    if (!library) {
        report(error, reason);
        return NS_ERROR_FAILURE;
    }
    // Each refusal closes the library before reporting, so nothing stays loaded.
    auto refuse = [&](const std::string& why) {
        close_library(library);
        report(error, path + ": " + why);
        return NS_ERROR_FAILURE;
    };
    // NSModule is looked up as a variable holding a module pointer, so the symbol's address is
    // read through once.
    auto* entry = static_cast<mozilla::Module const* const*>(library_symbol(library, "NSModule"));
    if (!entry) return refuse("exports no NSModule");
    const mozilla::Module* module = *entry;
    if (!module) return refuse("its NSModule is null");
    // The version is compared before the load hook runs.
    if (module->mVersion != m_state->module_version) {
        return refuse("module version " + std::to_string(module->mVersion) +
                      ", the browser's is " + std::to_string(m_state->module_version));
    }
    // On failure, register_module has already filled *error; only the library is closed here.
    nsresult rv = register_module(*module, error);
    if (NS_FAILED(rv)) {
        close_library(library);
        return rv;
    }
    // Kept only after registration succeeded, to be closed at shutdown.
    m_state->libraries.push_back(library);
    return NS_OK;
}

bool TestBrowser::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    MainThread* thread = m_state->objects.main_thread;
    // Off the main thread nothing runs: done() is asked once and its answer returned at once.
    if (!thread->is_current()) return done();
    // The deadline is fixed from the clock at the call.
    return thread->run_until(done, MainThread::Clock::now() + timeout);
}

size_t TestBrowser::run_pending() {
    MainThread* thread = m_state->objects.main_thread;
    // Off the main thread nothing runs and 0 comes back.
    if (!thread->is_current()) return 0;
    size_t ran = 0;
    // Only what is ready now: something posted or re-armed meanwhile waits for the next call.
    const MainThread::Clock::time_point now = MainThread::Clock::now();
    while (thread->run_one(nullptr, &now)) ++ran;
    return ran;
}

uint64_t TestBrowser::events_run() const { return m_state->objects.main_thread->events_run(); }

// Each of these prompt helpers finds the built-in prompt service anew through builtin_service.
std::vector<PromptCall> TestBrowser::prompt_calls() const {
    return builtin_service<PromptService, nsIPromptService>(m_state->objects.manager,
                                                            NS_PROMPTSERVICE_CONTRACTID)
        ->calls();
}

void TestBrowser::clear_prompt_calls() {
    builtin_service<PromptService, nsIPromptService>(m_state->objects.manager,
                                                     NS_PROMPTSERVICE_CONTRACTID)
        ->clear_calls();
}

void TestBrowser::set_confirm_answer(bool answer, nsresult result) {
    builtin_service<PromptService, nsIPromptService>(m_state->objects.manager,
                                                     NS_PROMPTSERVICE_CONTRACTID)
        ->set_confirm_answer(answer, result);
}

void TestBrowser::set_alert_result(nsresult result) {
    builtin_service<PromptService, nsIPromptService>(m_state->objects.manager,
                                                     NS_PROMPTSERVICE_CONTRACTID)
        ->set_alert_result(result);
}

// Set on the built-in window watcher, found the same way as the prompt service.
void TestBrowser::set_active_window(nsIDOMWindow* window) {
    builtin_service<WindowWatcher, nsIWindowWatcher>(m_state->objects.manager,
                                                     NS_WINDOWWATCHER_CONTRACTID)
        ->SetActiveWindow(window);
}

// Process-wide, not per browser: it stays until replaced or until the destructor clears it.
void TestBrowser::watch_string_copies(StringCopyWatch* watch) { set_string_copy_watch(watch); }

}  // namespace xpcom_runtime
