// Stands in for the client library in tests of instrumented programs: every call is appended to
// the file that ZORVANE_TRACE_LOG names, as its message type and text on one line, so a test sees
// which of the calls written into a unit ran.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void ZorvLink_AddDebug(const char*, const char* MessageStr,
                                                                         int32_t MessageType, const char*, const char*,
                                                                         const char*, const char*)
{
    const char* path = std::getenv("ZORVANE_TRACE_LOG");
    if (!path) return;
    if (FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "%d %s\n", int(MessageType), MessageStr ? MessageStr : "");
        std::fclose(log);
    }
}
