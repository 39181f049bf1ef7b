/*
 * AddInSite stands between a page-facing scriptable object and an add-in reached through an
 * IAdapterContext. Calls from the page arrive at methodsProc: mode 0 registers the four names in
 * kSiteMethods (the constructor does this), mode 1 asks whether a name is one of them, and mode 2
 * runs the invoked one. initialize must run first, since the property and call methods go through
 * loadedContext, which throws unless a component is loaded. Most callbacks from the add-in pack
 * their arguments into an array and pass it to sendCallback; ExternalEvent writes its message
 * directly.
 */
#include "addin_site.h"

#include "adapter_factory.h"
#include "callback_text.h"
#include "environment_locale.h"
#include "host_globals.h"
#include "utils.h"

namespace {

// The order must match SiteMethod, because the index that invokedMethod finds in this table is
// switched on as an enum value.
const char* const kSiteMethods[] = {"getPropertyValue", "setPropertyValue", "callExt", "done"};
enum SiteMethod { eGetPropertyValue = 0, eSetPropertyValue, eCallExt, eDone, eSiteMethodLast };

UnicodeString getLocaleISO() {
    UnicodeString locale;
    Utils::UTF8ToWide(environment_locale(), locale, false);
    return locale;
}

}  // namespace

AddInSite::AddInSite()
    : m_context(nullptr), m_version(-1), m_queueLen(1), m_dialogs(0) {
    m_clsName = "AddInSite";
    JsValue args;
    CNPVariant result;
    // Mode 0 registers the names, so the object answers name lookups from the moment it is
    // created.
    methodsProc(0, std::string(), args, result);
}

AddInSite::~AddInSite() {
    m_dialogs = 0;
    if (m_context != nullptr) {
        // Disconnects (which stops the add-in's threads before the component goes away) and
        // deletes the adapter; this object is still whole while that happens.
        IAdapterContext* context = m_context;
        m_context = nullptr;
        context->destroy();
    }
}

bool AddInSite::methodsProc(int callMode, const std::string& name, JsValue& args,
                            CNPVariant& result) {
    switch (callMode) {
        case 0:
            registerMethods(kSiteMethods, eSiteMethodLast);
            return false;
        case 1:
            // Mode 1 is true only for a name in the table; the case does not depend on letter case
            // unless methodIndex does.
            return methodIndex(kSiteMethods, eSiteMethodLast, name) >= 0;
        case 2:
            // An index outside SiteMethod falls to the default and returns false.
            switch (invokedMethod(kSiteMethods, eSiteMethodLast)) {
                case eGetPropertyValue: getPropertyValue(args, result); return true;
                case eSetPropertyValue: setPropertyValue(args, result); return true;
                case eCallExt: callExt(args, result); return true;
                case eDone: done(args, result); return true;
                default: return false;
            }
        default:
            return false;
    }
}

void AddInSite::initialize(const UnicodeString& clsid, bool getInfo, AddInComponentType type,
                           const UnicodeString& filename) {
    // The adapter is made once, and later initialize calls reuse it, so their type argument does
    // not replace it.
    if (m_context == nullptr) m_context = create_adapter(type);
    m_context->initialize(this);
    // A COM class is created by its ProgID alone.
    m_context->connect(clsid, type == eAddInCom ? UnicodeString() : filename);
    // When the load fails, the locale, version and registration steps are skipped, and m_version
    // keeps whatever it held before.
    if (!m_context->isComponentLoaded()) return;
    // The locale is read from the environment on the first successful load and then cached.
    if (m_locale.empty()) m_locale = getLocaleISO();
    m_context->setLocale(m_locale);
    m_version = -1;
    // A version of -1 means no info was asked for.
    if (getInfo) m_version = m_context->getInfo();
    m_context->registerExtensionAs(m_contextName);
}

IAdapterContext& AddInSite::loadedContext() {
    if (m_context == nullptr || !m_context->isComponentLoaded()) {
        // Precondition of every page call that reaches the add-in: an adapter exists and its
        // component is loaded.
        throw lib_exception("Invalid operation", false);
    }
    return *m_context;
}

void AddInSite::getPropertyValue(JsValue& args, CNPVariant& result) {
    StringArg name;
    name.init(static_cast<const CNPVariant&>(args), 0);
    if (!name.passed()) throw invalid_args();
    loadedContext().getPropVal(name.get(), result);
}

void AddInSite::setPropertyValue(JsValue& args, CNPVariant& /*result*/) {
    StringArg name;
    VariantArg value;
    name.init(static_cast<const CNPVariant&>(args), 0);
    value.init(static_cast<const CNPVariant&>(args), 1);
    if (!value.passed()) throw invalid_args();
    if (!name.passed()) throw invalid_args();
    loadedContext().setPropVal(name.get(), value.get());
}

void AddInSite::callExt(JsValue& args, CNPVariant& result) {
    StringArg name;
    name.init(static_cast<const CNPVariant&>(args), 0);
    // The values are moved along, not copied: a page's message may be as large as the host
    // reads.
    CNPVariant callArgs = CJSArray();
    // Element 0 of args is the method name; elements from 1 on are the call's parameters. A
    // non-array args gives an empty parameter list.
    if (args.isArray()) {
        for (Json::ArrayIndex i = 1; i < args.size(); ++i) callArgs.append(std::move(args[i]));
    }
    if (!name.passed()) throw invalid_args();
    loadedContext().call(name.get(), callArgs, result);

    // Args is rebuilt as [name, parameters...] from the values after the call, so parameters the
    // adapter changed reach the caller. For example, ["Foo", 1, 2] sends [1, 2]; if the add-in
    // sets the second to 5, args becomes ["Foo", 1, 5].
    args.clear();
    args.append(JsValue(name.getstd()));
    if (callArgs.isArray()) {
        for (Json::ArrayIndex i = 0; i < callArgs.size(); ++i) {
            args.append(std::move(callArgs[i]));
        }
    }
}

void AddInSite::done(JsValue& /*args*/, CNPVariant& /*result*/) {
    // Done disconnects but keeps the adapter, so a later initialize reuses it instead of creating
    // another.
    m_dialogs = 0;
    if (m_context != nullptr) m_context->disconnect();
}

void AddInSite::sendCallback(const char* method, const JsValue& params) {
    sendMsg(method, params, JsValue(), 15);
}

bool AddInSite::AddError(unsigned short wcode, const UnicodeChar* source,
                         const UnicodeChar* descr, long scode) {
    CJSArray params;
    params.append(JsValue(static_cast<int>(wcode)));
    params.append(CNPVariant(source));
    params.append(CNPVariant(descr));
    params.append(JsValue(static_cast<int>(scode)));
    sendCallback("addError", params);
    // The result is true whatever happens to the message, as in the other callbacks here.
    return true;
}

bool AddInSite::Read(const UnicodeChar* name, CNPVariant& value) {
    CJSArray params;
    params.append(CNPVariant(name));
    // The current value is sent out, and value itself is not changed here.
    params.append(value);
    sendCallback("readValue", params);
    return true;
}

bool AddInSite::Write(const UnicodeChar* name, const CNPVariant& value) {
    CJSArray params;
    params.append(CNPVariant(name));
    params.append(value);
    sendCallback("writeValue", params);
    return true;
}

bool AddInSite::RegisterProfileAs(const UnicodeChar* name) {
    CJSArray params;
    params.append(CNPVariant(name));
    sendCallback("registerProfileAs", params);
    return true;
}

void AddInSite::ExternalEvent(const UnicodeChar* source, const UnicodeChar* message,
                              const UnicodeChar* data) {
    // The same message as sendCallback("externalEvent", [source, message, data]) would make,
    // written directly: this is the path of every scan.
    const uint32_t query = next_query_id();
    write_message_as(external_event_text(m_clsid, source, message, data, query), query);
}

bool AddInSite::SetStatusLine(const UnicodeChar* statusLine) {
    CJSArray params;
    params.append(CNPVariant(statusLine));
    sendCallback("setStatusLine", params);
    return true;
}

void AddInSite::ResetStatusLine() { sendCallback("resetStatusLine", CJSArray()); }

bool AddInSite::SetEventBufferDepth(long lDepth) {
    // Any depth is stored as given, including zero or a negative value.
    m_queueLen.store(lDepth);
    return true;
}

long AddInSite::GetEventBufferDepth() const { return m_queueLen.load(); }

// Alerts are ignored and still reported as handled.
bool AddInSite::alertCB(const UnicodeChar* /*text*/) { return true; }

bool AddInSite::confirmCB(const UnicodeChar* /*text*/, CNPVariant& answer) {
    // Confirmations always answer false.
    answer = CNPVariant(false);
    return true;
}

void AddInSite::getVersionCB(UnicodeString& version) const {
    // Version and user agent come from the host's global UTF-8 strings.
    Utils::UTF8ToWide(g_version, version, false);
}

void AddInSite::getUserAgentCB(UnicodeString& userAgent) const {
    Utils::UTF8ToWide(g_userAgent, userAgent, false);
}
