// Engine error codes: every engine operation returns 0 or a positive count on
// success and one of these negative codes on failure. Codes are grouped by
// hundreds, one group per area; each code has one fixed text.
#pragma once

enum {
    CV_ERROR_OUT_OF_MEMORY = -100,
    CV_ERROR_INVALID_PARAMETERS = -101,
    CV_ERROR_INTERNAL = -102,
    CV_ERROR_TIMEOUT = -103,

    CV_ERROR_CONNECT_TIMEOUT = -200,
    CV_ERROR_CONNECT_FAILED = -201,
    CV_ERROR_CONNECTION_REFUSED = -202,
    CV_ERROR_ACCEPT_FAILED = -203,
    CV_ERROR_LISTEN_FAILED = -204,
    CV_ERROR_SOCKET_FAILED = -205,
    CV_ERROR_SOCKET_CLOSED = -206,
    CV_ERROR_BIND_FAILED = -207,
    CV_ERROR_HOST_UNKNOWN = -208,
    CV_ERROR_INVALID_HTTP_REPLY = -209,
    CV_ERROR_HTTP_ERROR_REPLY = -210,
    CV_ERROR_HTTP = -211,
    CV_ERROR_INVALID_FTP_REPLY = -212,
    CV_ERROR_FTP_ERROR_REPLY = -213,
    CV_ERROR_FTP = -214,

    CV_ERROR_PIPE_FAILED = -300,
    CV_ERROR_FORK_FAILED = -301,
    CV_ERROR_SELECT_FAILED = -302,
    CV_ERROR_PIPE_CLOSED = -303,
    CV_ERROR_PIPE_READ_FAILED = -304,
    CV_ERROR_PIPE_WRITE_FAILED = -305,
    CV_ERROR_INVALID_MESSAGE = -306,
    CV_ERROR_QUEUE_FULL = -307,
    CV_ERROR_POST_FAILED = -308,

    CV_ERROR_UNSUPPORTED_URL_SCHEME = -400,
    CV_ERROR_INVALID_URL_SYNTAX = -401,

    CV_ERROR_OPEN_FAILED = -500,
    CV_ERROR_CLOSE_FAILED = -501,
    CV_ERROR_READ_FAILED = -502,
    CV_ERROR_WRITE_FAILED = -503,
    CV_ERROR_PERMISSION_DENIED = -504,
    CV_ERROR_NO_SUCH_DEVICE = -505,
    CV_ERROR_IOCTL_FAILED = -506,
    CV_ERROR_MODULE_NOT_FOUND = -507,
    CV_ERROR_UNSUPPORTED_INPUT_TYPE = -508,
    CV_ERROR_UNSUPPORTED_OUTPUT_TYPE = -509,
    CV_ERROR_DEVICE_BUSY = -510,
    CV_ERROR_DEVICE_NOT_FOUND = -511,
    CV_ERROR_NO_SUCH_FILE = -512,
    CV_ERROR_INPUT_END = -513,

    CV_ERROR_INVALID_FRAME = -600,

    CV_ERROR_LIBRARY_NOT_FOUND = -700,
    CV_ERROR_SYMBOL_NOT_FOUND = -701,
};

// The fixed text of an error code; never NULL. Codes >= 0 give "", codes
// outside every group give "unknown error", a row past the end of its group "".
const char* decoder_error_string(int code);
