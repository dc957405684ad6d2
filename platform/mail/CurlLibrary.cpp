// libcurl is opened on the first mail connection rather than when the program starts: it brings
// some thirty libraries of its own (TLS, HTTP/2, LDAP, Kerberos...) that starting the program
// and logging in never need. The program defines the few libcurl functions it calls; each one
// opens the library once and hands the call on. When the library cannot be opened, the calls
// fail the way libcurl itself reports failure, and the mail sessions say so in their messages.

#include "platform/system/LazyLibrary.h"

#include <curl/curl.h>
#include <cstdarg>

namespace {

struct CurlApi {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

constexpr char kCurl[] = "libcurl.so.4";

template <class F> bool resolve(const char* name, F& function) {
    function = reinterpret_cast<F>(LazyLibrary::find(kCurl, name));
    return function != nullptr;
}

// The library's functions, or nullptr when it cannot be opened (asked once per process).
const CurlApi* curlApi() {
    static const CurlApi* const api = []() -> const CurlApi* {
        static CurlApi loaded;
        const bool complete = resolve("curl_global_init", loaded.globalInit) &&
                              resolve("curl_easy_init", loaded.easyInit) &&
                              resolve("curl_easy_cleanup", loaded.easyCleanup) &&
                              resolve("curl_easy_perform", loaded.easyPerform) &&
                              resolve("curl_easy_setopt", loaded.easySetopt) &&
                              resolve("curl_easy_getinfo", loaded.easyGetinfo) &&
                              resolve("curl_easy_strerror", loaded.easyStrerror) &&
                              resolve("curl_slist_append", loaded.slistAppend) &&
                              resolve("curl_slist_free_all", loaded.slistFreeAll);
        return complete ? &loaded : nullptr;
    }();
    return api;
}

} // namespace

// The names are in parentheses: curl's headers may define some of them as checking macros.
extern "C" {

CURLcode(curl_global_init)(long flags) {
    const CurlApi* api = curlApi();
    return api ? api->globalInit(flags) : CURLE_FAILED_INIT;
}

CURL*(curl_easy_init)(void) {
    const CurlApi* api = curlApi();
    return api ? api->easyInit() : nullptr;
}

void(curl_easy_cleanup)(CURL* curl) {
    if (const CurlApi* api = curlApi())
        api->easyCleanup(curl);
}

CURLcode(curl_easy_perform)(CURL* curl) {
    const CurlApi* api = curlApi();
    return api ? api->easyPerform(curl) : CURLE_FAILED_INIT;
}

// An option's value is a long, an object or function pointer, or a curl_off_t, told apart by
// the option's number range the way libcurl itself reads it.
CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
    const CurlApi* api = curlApi();
    if (!api)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = api->easySetopt(curl, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = api->easySetopt(curl, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using AnyFunction = void (*)();
        result = api->easySetopt(curl, option, va_arg(args, AnyFunction));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = api->easySetopt(curl, option, va_arg(args, curl_off_t));
    } else {
        result = api->easySetopt(curl, option, va_arg(args, void*));
    }
    va_end(args);
    return result;
}

// Every piece of information is written through a pointer.
CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
    const CurlApi* api = curlApi();
    if (!api)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    const CURLcode result = api->easyGetinfo(curl, info, va_arg(args, void*));
    va_end(args);
    return result;
}

const char*(curl_easy_strerror)(CURLcode code) {
    const CurlApi* api = curlApi();
    return api ? api->easyStrerror(code) : "The network library could not be loaded.";
}

curl_slist*(curl_slist_append)(curl_slist* list, const char* text) {
    const CurlApi* api = curlApi();
    return api ? api->slistAppend(list, text) : nullptr;
}

void(curl_slist_free_all)(curl_slist* list) {
    if (const CurlApi* api = curlApi())
        api->slistFreeAll(list);
}

} // extern "C"
