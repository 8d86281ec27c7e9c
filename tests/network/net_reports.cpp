#include "net_reports.h"

#include <chrono>

#include "errors.h"

NetInputHarness::NetInputHarness()
{
    callbacks_.user = this;
    callbacks_.progress = nullptr;
    callbacks_.debug = record;
    callbacks_.error = record_error;
}

NetInputHarness::~NetInputHarness()
{
    if (opened_)
        net_input_close(device_);
    if (device_ != nullptr)
        net_input_delete(device_);
}

int NetInputHarness::record(void* user, int source, int level, const char* message, const char* reason)
{
    static_cast<NetInputHarness*>(user)->reports.push_back(
        {source, level, message != nullptr ? message : "", reason != nullptr ? reason : "<null>"});
    return 0;
}

int NetInputHarness::record_error(void* user, int source, int code, const char* message, const char* reason)
{
    record(user, source, -1, message, reason);
    static_cast<NetInputHarness*>(user)->reports.back().code = code;
    return 0;
}

int NetInputHarness::open(const std::string& name)
{
    name_ = name;
    int status = net_input_new(&device_, name_.c_str(), 1, &callbacks_, &reserved_);
    if (status < 0)
        return status;
    status = net_input_open(device_);
    opened_ = status == 0;
    return status;
}

int NetInputHarness::read_until_end(std::string* out, int n, int limitMs, int* timeouts)
{
    auto start = std::chrono::steady_clock::now();
    std::string buffer(static_cast<size_t>(n), '\0');
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(limitMs)) {
        int status = net_input_read(device_, &buffer[0], n);
        if (status == CV_ERROR_TIMEOUT) {
            if (timeouts != nullptr)
                ++*timeouts;
            continue;
        }
        if (status != n)
            return status;
        out->append(buffer);
    }
    return CV_ERROR_TIMEOUT;
}

int NetInputHarness::count(const std::string& message) const
{
    int n = 0;
    for (const NetReport& r : reports)
        n += r.message == message;
    return n;
}

std::string NetInputHarness::detail(const std::string& message) const
{
    for (const NetReport& r : reports)
        if (r.message == message)
            return r.detail;
    return "<none>";
}
