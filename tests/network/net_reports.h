// Opens network inputs through the module's table functions and records the
// reports they make.
#pragma once

#include <string>
#include <vector>

#include "decoder.h"
#include "errors.h"
#include "net_input.h"

struct NetReport {
    int source;
    int level;            // -1 for an error report
    std::string message;
    std::string detail;
    int code = 0;         // of an error report
};

class NetInputHarness {
public:
    NetInputHarness();
    ~NetInputHarness();
    // net_input_new (module id 1) and net_input_open of name; the open's result.
    int open(const std::string& name);
    NetInput* input() const { return static_cast<NetInput*>(device_); }
    // Reads in pieces of n bytes until a read answers neither n nor
    // CV_ERROR_TIMEOUT, or limitMs passed (CV_ERROR_TIMEOUT); that answer.
    // Counts the reads that answered CV_ERROR_TIMEOUT.
    int read_until_end(std::string* out, int n = 1000, int limitMs = 10000, int* timeouts = nullptr);
    // read_until_end, true when the input ended cleanly.
    bool read_all(std::string* out, int n = 1000, int limitMs = 10000, int* timeouts = nullptr)
    {
        return read_until_end(out, n, limitMs, timeouts) == CV_ERROR_INPUT_END;
    }
    int count(const std::string& message) const;
    // The detail of the first report with this message ("<none>" when absent).
    std::string detail(const std::string& message) const;
    std::vector<NetReport> reports;

private:
    static int record(void* user, int source, int level, const char* message, const char* reason);
    static int record_error(void* user, int source, int code, const char* message, const char* reason);
    std::string name_;
    void* device_ = nullptr;
    bool opened_ = false;
    int reserved_ = 0;
    ModuleCallbacks callbacks_;
};
