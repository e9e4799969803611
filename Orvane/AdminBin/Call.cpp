#include "Orvane/AdminBin/Call.hpp"

#include "Orvane/LoadModule.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/Wrap.hpp"
#include "Orvane/Wrap/Config.hpp"

namespace Orvane::Exception::AdminBin {
std::string CallFailed::fields_phrase(Args& args) const {
    args.push_back(get("message_from_subprocess"));
    args.push_back(get("exit_status"));
    return "The privileged helper failed with the status “[_2]”: [_1]";
}
}  // namespace Orvane::Exception::AdminBin

namespace Orvane::AdminBin::Call {
namespace {

Wrap::Request request(const std::string& ns, const std::string& module, const std::string& function,
                      const Args& args, bool want_list) {
    Wrap::Request r;
    r.namespace_ = ns;
    r.module = module;
    r.function = function;
    r.action = CALL_ACTION;
    r.env = Wrap::Config::safe_hashref_of_allowed_env();
    r.data = json::array({json{{"wantarray", want_list ? 1 : 0}}, json(args)});
    return r;
}

std::vector<json> payload(const std::string& ns, const std::string& module, const std::string& function,
                          const Args& args, bool want_list) {
    const Wrap::Response resp = Wrap::send_ovwrapd_request_no_overror(request(ns, module, function, args, want_list));
    const json& map = resp.map;
    const std::string statusmsg = map.contains("statusmsg") ? Value::to_text(map["statusmsg"]) : std::string();
    if (map.contains("exit_code") && Value::is_true(map["exit_code"])) {
        std::string message = statusmsg;
        if (!message.empty() && message.back() == '\n') message.pop_back();
        throw Exception::AdminBin::CallFailed(
            {{"exit_status", map["exit_code"]}, {"message_from_subprocess", message}});
    }
    if (!map.contains("status") || !Value::is_true(map["status"]))
        throw Exception::Error::raw<Exception::AdminBin::CallFailed>(statusmsg);
    const json helper = map.contains("data") ? map["data"] : json();
    if (!helper.is_object() || !helper.contains("status") || !Value::is_true(helper["status"]))
        rebuild_exception(helper)->rethrow();
    const json list = helper.value("payload", json::array());
    if (list.is_array()) return list.get<std::vector<json>>();
    return {list};
}

}  // namespace

Exception::Ptr rebuild_exception(const json& helper) {
    std::string cls;
    if (helper.is_object() && helper.contains("class") && helper["class"].is_string())
        cls = helper["class"].get<std::string>();
    if (cls.empty() || cls == ROOT_CLASS || !LoadModule::is_valid_module_name(cls)) cls = DEFAULT_CLASS;
    const std::string prefix = CLASS_PREFIX;
    if (cls.compare(0, prefix.size(), prefix) == 0 && cls.size() > prefix.size()) cls = cls.substr(prefix.size());
    std::string text;
    if (helper.is_object() && helper.contains("error_string")) text = Value::to_text(helper["error_string"]);
    Exception::Fields fields;
    if (helper.is_object() && helper.contains("error_metadata") && helper["error_metadata"].is_object())
        for (const auto& [k, v] : helper["error_metadata"].items()) fields.emplace_back(k, v);
    auto e = Exception::create_raw(cls, text, std::move(fields));
    if (helper.is_object() && helper.contains("error_id") && Value::is_true(helper["error_id"]))
        e->set_id(Value::to_text(helper["error_id"]));
    return e;
}

json call(const std::string& ns, const std::string& module, const std::string& function, const Args& args) {
    auto values = payload(ns, module, function, args, false);
    return values.empty() ? json() : values.front();
}

std::vector<json> call_list(const std::string& ns, const std::string& module, const std::string& function,
                            const Args& args) {
    return payload(ns, module, function, args, true);
}

void call_nowait(const std::string& ns, const std::string& module, const std::string& function, const Args& args) {
    Wrap::Request r = request(ns, module, function, args, false);
    r.nowait = true;
    Wrap::send_ovwrapd_request_no_overror(r);
}

void stream(int fd, const std::string& ns, const std::string& module, const std::string& function, const Args& args) {
    Wrap::Request r = request(ns, module, function, args, false);
    r.stream = fd;
    const Wrap::Response resp = Wrap::send_ovwrapd_request_no_overror(r);
    if (!Value::is_true(resp.map.value("status", json())))
        throw Exception::Error::raw<Exception::AdminBin::CallFailed>(Value::to_text(resp.map.value("statusmsg", json())));
}

}  // namespace Orvane::AdminBin::Call
