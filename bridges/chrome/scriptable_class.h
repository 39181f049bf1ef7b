/*
 * Gives each host class T its property access, its description and the handling of one request: a
 * call, a property write or read, or a create. translateMsg reads the request's type and arguments
 * through the argument checkers, runs Invoke, SetProperty or GetProperty, and answers through
 * sendTaking, which builds the reply out of the request object itself and writes it under the
 * request's query id. Property and method lookups go through propsProc and methodsProc, with a
 * number choosing the operation (1 has, 2 get, 3 set for properties; 2 for a call). A missing
 * argument throws invalid_args out of translateMsg to its caller, while a failing call is reported
 * through sendError.
 */
#pragma once
// ScriptableClass<T>: the request handling, description, invocation and message
// building that every addressable class of the host derives.

#include <map>
#include <new>
#include <string>

#include "arguments.h"
#include "host_exceptions.h"
#include "host_names.h"
#include "scriptable_class_base.h"

template <class T>
class ScriptableClass : public ScriptableClassBase {
public:
    // A member of T that reads or writes one property through a variant; m_propNames keeps such
    // members per property name, keyed by number.
    typedef bool (T::*PropOp)(CNPVariant&);

    bool HasProperty(const std::string& name) override {
        // propsProc with 1 only asks whether the name is a property; this variant is scratch and
        // thrown away.
        CNPVariant unused;
        return propsProc(1, name, unused);
    }
    bool GetProperty(const std::string& name, CNPVariant& result) override {
        return propsProc(2, name, result);
    }
    bool SetProperty(const std::string& name, const CNPVariant& value) override {
        // Copied because propsProc takes a writable variant, while the caller's value must stay as
        // it was.
        CNPVariant copy(value);
        return propsProc(3, name, copy);
    }

    JsValue getAllProps(JsValue& writable) override {
        (void)writable;  // no class of the host has writable properties
        JsValue props(Json::objectValue);
        for (typename PropTable::const_iterator it = m_propNames.begin();
             it != m_propNames.end(); ++it) {
            // A getter that throws yields null for that name instead of ending the whole
            // description; GetProperty's own result is not checked, so a failed read stores
            // whatever it left in the variant.
            CNPVariant value;
            try {
                GetProperty(it->first, value);
            } catch (...) {
                value = CNPVariant();
            }
            props[it->first] = value;
        }
        return props;
    }

    void setAllProps(const JsValue& val) override {
        // Null or a non-array does nothing. Each element should be an object of one member, name
        // to value; only its first member name is used, and names that are no property are
        // skipped. Example: [{"a":1},{"x":2},5] sets a to 1 if a is a property, skips x if it is
        // not, and skips 5.
        if (!js_counts_as_array(val) || val.isNull()) return;
        for (Json::ArrayIndex i = 0; i < val.size(); ++i) {
            const JsValue& element = val[i];
            if (!element.isObject() || element.empty()) continue;
            const std::string name = element.getMemberNames().front();
            if (HasProperty(name)) SetProperty(name, CNPVariant(element[name]));
        }
    }

    JsValue toJson() override {
        // The description answered to a create: cls_id, class name, the method names in
        // m_procNames' set order (sorted, each once), every property's current value, and the
        // writable list, which stays an empty array as getAllProps adds nothing to it.
        JsValue desc(Json::objectValue);
        desc[kNameClsId] = m_clsid;
        desc[kNameClsName] = m_clsName;
        JsValue methods(Json::arrayValue);
        for (std::set<std::string>::const_iterator it = m_procNames.begin();
             it != m_procNames.end(); ++it) {
            methods.append(JsValue(*it));
        }
        desc[kNameMethods] = methods;
        JsValue writable(Json::arrayValue);
        desc[kNameProperties] = getAllProps(writable);
        desc[kNameWritableProperties] = writable;
        return desc;
    }

    bool Invoke(const std::string& name, JsValue& args, CNPVariant& result) override {
        // Recorded before the call. Anything methodsProc throws is caught here, reported once
        // through sendError and turned into false, so the caller sees no exception and sends no
        // reply; true only when nothing was thrown and the method answered true.
        m_currentProc = name;
        std::string error;
        bool answer = false;
        try {
            answer = methodsProc(2, name, args, result);
        } catch (const std::bad_alloc&) {
            error = "Out of memory";
        } catch (const lib_exception& e) {
            error = e.what();
        } catch (...) {
            error = "Unknown error";
        }
        if (!error.empty()) sendError(static_cast<int>(m_clsid), error);
        return error.empty() && answer;
    }

    bool translateMsg(JsValue& args) override {
        // A reference to args itself, not a copy, so the parameters taken out of args below are
        // gone from it too.
        const CNPVariant& request = static_cast<const CNPVariant&>(args);
        begin_request(args);
        // -1 matches no case, so a request without a type member ends in the default branch.
        int32_t type = -1;
        if (js_has_member(args, kNameType)) js_to_int32(args[kNameType], type);
        CNPVariant result;
        switch (type) {
            case eMsgCall: {
                // Properties sent with a call are written before the method runs, so the method
                // sees them.
                if (js_has_member(args, kNameProperties)) {
                    const JsValue& props = args[kNameProperties];
                    if (props.isArray() && props.size() > 0) setAllProps(props);
                }
                StringArg method;
                ArrayArg params;
                method.init(request, kNameMethName);
                params.take(args, kNameParams);
                m_retCode = 1;
                // params is tested before method, so a request lacking both fails on params; these
                // throws leave translateMsg uncaught here, unlike failures inside Invoke. An empty
                // string still counts as a passed method name.
                if (!params.passed()) throw invalid_args();
                if (!method.passed()) throw invalid_args();
                const bool answer = Invoke(method.getstd(), params.get(), result);
                if (answer) {
                    // The parameters, as the method may have changed them, go back into args so
                    // the type 3 reply, built from the request itself, carries them.
                    args[kNameParams].swap(params.get());
                    sendTaking(method.getstd(), args, result, 3);
                }
                return answer;
            }
            case eMsgCreate: {
                JsValue desc = toJson();
                // query_id is copied only when present and not null, [] or {}: a 0 or "" is
                // copied.
                if (js_has_member(args, kNameQueryId) && !js_is_empty(args[kNameQueryId])) {
                    desc[kNameQueryId] = args[kNameQueryId];
                }
                sendMsg("", args, desc, 5);
                return true;
            }
            case eMsgSetProperty: {
                StringArg prop;
                VariantArg value;
                prop.init(request, kNamePropName);
                value.init(request, kNamePropValue);
                if (!prop.passed()) throw invalid_args();
                // An unknown property returns false before the value is looked at, with no reply
                // and no error; m_retCode is set only past this point.
                if (!HasProperty(prop.getstd())) return false;
                m_retCode = 2;
                // Read through VariantArg, so a value of null, [] or {} counts as not passed and
                // throws. A successful write sends no message; its result goes only to the caller.
                if (!value.passed()) throw invalid_args();
                return SetProperty(prop.getstd(), value.get());
            }
            case eMsgGetProperty: {
                StringArg prop;
                prop.init(request, kNamePropName);
                if (!prop.passed()) throw invalid_args();
                if (!HasProperty(prop.getstd())) return false;
                m_retCode = 2;
                const bool answer = GetProperty(prop.getstd(), result);
                if (answer) sendTaking(prop.getstd(), args, result, 9);
                return answer;
            }
            case eMsgRelease:
                return true;
            default:
                sendError(static_cast<int>(m_clsid), "Invalid operation");
                return false;
        }
    }

    void sendMsg(const std::string& name, const JsValue& params, const JsValue& val,
                 int type) override {
        // Only these four types read params in sendTaking, so only they get a copy to take apart;
        // the rest get null.
        JsValue taken(type == 3 || type == 9 || type == 13 || type == 15 ? params : JsValue());
        sendTaking(name, taken, val, type);
    }

protected:
    // sendMsg, taking `params` (the request, for a reply) apart instead of copying it: a
    // page's message may be as large as the host reads.
    void sendTaking(const std::string& name, JsValue& params, const JsValue& val, int type) {
        JsValue msg;
        // The id that the chunks of an oversized message carry: the callback's own number,
        // or the id of the request that a reply answers.
        uint32_t query = request_query_id();
        switch (type) {
            case 3: {
                // The reply is the request itself with these members added, so its other members,
                // such as type and query_id, go back as they came.
                msg.swap(params);
                msg[kNameClsId] = m_clsid;
                msg[kNameMethName] = name;
                msg[kNameRetVal] = val;
                JsValue writable(Json::arrayValue);
                msg[kNameProperties] = getAllProps(writable);
                msg[kNameWritableProperties] = writable;
                break;
            }
            case 5:
                msg = val;
                msg[kNameType] = static_cast<int>(eMsgObject);
                break;
            case 9:
                msg.swap(params);
                msg[kNameClsId] = m_clsid;
                msg[kNamePropValue] = val;
                break;
            case 13:
                msg = JsValue(Json::objectValue);
                msg[kNameClsId] = m_clsid;
                msg[kNameData].swap(params);
                // A data message and a callback start a query of their own: next_query_id gives
                // the id written into the message and carried by its chunks, in place of the
                // request's.
                query = next_query_id();
                msg[kNameQueryId] = query;
                msg[kNameType] = static_cast<int>(eMsgData);
                break;
            case 15:
                msg = JsValue(Json::objectValue);
                msg[kNameClsId] = m_clsid;
                msg[kNameMethName] = name;
                msg[kNameParams].swap(params);
                query = next_query_id();
                msg[kNameQueryId] = query;
                msg[kNameType] = static_cast<int>(eMsgCallback);
                break;
            default:
                // Any other type sends an object holding only that type.
                msg = JsValue(Json::objectValue);
                msg[kNameType] = type;
                break;
        }
        write_message_as(json_write(msg), query);
    }

    // Read here only for its names, which getAllProps visits in sorted order.
    typedef std::map<std::string, std::map<int, PropOp> > PropTable;
    PropTable m_propNames;
};
