/*
 * Checks the text that decoder_error_string gives for codes in each group of hundreds, including
 * the first unused code after each group's known ones, which gives an empty string.
 */
#include <gtest/gtest.h>

#include "errors.h"

TEST(ErrorStrings, EveryGroupAndItsEdges)
{
    struct Case { int code; const char* text; };
    // Zero and positive codes give an empty string; -1 to -99 and codes below the last group, such
    // as -800 and -1000, give "unknown error". A code beyond the known ones inside a group, such
    // as -104 or -215, also gives an empty string.
    const Case cases[] = {
        {0, ""}, {5, ""},
        {-1, "unknown error"}, {-99, "unknown error"}, {-800, "unknown error"}, {-1000, "unknown error"},
        {CV_ERROR_OUT_OF_MEMORY, "out of memory"}, {CV_ERROR_TIMEOUT, "timeout"}, {-104, ""},
        {CV_ERROR_CONNECT_TIMEOUT, "connect timed out"}, {CV_ERROR_FTP, "ftp error"}, {-215, ""},
        {CV_ERROR_PIPE_FAILED, "pipe failed"}, {CV_ERROR_QUEUE_FULL, "circular queue full"},
        {CV_ERROR_POST_FAILED, "post failed"}, {-309, ""},
        {CV_ERROR_UNSUPPORTED_URL_SCHEME, "unsupported url scheme"},
        {CV_ERROR_INVALID_URL_SYNTAX, "invalid url syntax"}, {-402, ""},
        {CV_ERROR_OPEN_FAILED, "open failed"}, {CV_ERROR_NO_SUCH_DEVICE, "no such device"},
        {CV_ERROR_MODULE_NOT_FOUND, "plugin module not found"},
        {CV_ERROR_DEVICE_NOT_FOUND, "no such device"}, {CV_ERROR_NO_SUCH_FILE, "no such file"},
        {CV_ERROR_INPUT_END, "input end"}, {-514, ""},
        {CV_ERROR_INVALID_FRAME, "invalid frame"}, {-601, ""},
        {CV_ERROR_LIBRARY_NOT_FOUND, "library not found"}, {CV_ERROR_SYMBOL_NOT_FOUND, "symbol not found"},
        {-702, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(decoder_error_string(c.code), c.text) << "code " << c.code;
}
