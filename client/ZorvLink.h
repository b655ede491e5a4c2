#pragma once
// Tracing into the running viewer: AddDebug sends one trace message. It never throws and never
// reports. Each thread that traces keeps a connection to the viewer it reached from one call to
// the next, and a call returns once its message is written, its answer read behind it; every
// message reaches a living viewer once, in the thread's order (docs/protocol.md). A call takes
// 5 seconds at most; when no viewer can be reached in that time the message is dropped.
//
// C and other languages call ZorvLink_AddDebug with the sender's class name as text; C++
// callers (C++17 or later) use AddDebug with the sender object itself. Link with -lzorvlink.

#ifdef __cplusplus
#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#else
#include <stdint.h>
#endif

#if defined(ZORVLINK_BUILDING)
#define ZORVLINK_API __attribute__((visibility("default")))
#else
#define ZORVLINK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ZORVANE_MESSAGE_TYPES
#define ZORVANE_MESSAGE_TYPES
/* The message types of the viewer's type library (ZorvaneX_TLB.h declares the same). */
enum MessageTypes { mtGeneral = 0, mtInfo = 1, mtWarning = 2, mtError = 3 };
#endif

/* Texts are zero-terminated 8-bit text in the system code page (UTF-8); a null pointer counts as
   the empty text. RemoteComputer names the computer whose viewer receives the message; empty for
   this computer. Safe to call from any thread, with no set-up call. */
ZORVLINK_API void ZorvLink_AddDebug(const char* ClassName, const char* MessageStr, int32_t MessageType,
                                    const char* MessageGroup, const char* MessageID, const char* UnitFileName,
                                    const char* RemoteComputer);

#ifdef __cplusplus
}

namespace ZorvLinkDetail {

template <class T, class = void>
struct HasClassName : std::false_type {};
template <class T>
struct HasClassName<T, std::void_t<decltype(std::declval<const T*>()->ClassName())>> : std::true_type {};

// The run-time class's name: the object's own ClassName() where it has one, else the name the
// compiler gives its dynamic type.
template <class T>
std::string SenderClassName(const T* sender)
{
    if (!sender) return std::string();
    if constexpr (HasClassName<T>::value) {
        return std::string(sender->ClassName());
    } else {
        const std::type_info& type = typeid(*sender);
        int status = 0;
        char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
        std::string name = status == 0 && readable ? readable : type.name();
        std::free(readable);
        return name;
    }
}

} // namespace ZorvLinkDetail

template <class T>
void AddDebug(const T* Sender, const std::string& MessageStr, int32_t MessageType, const std::string& MessageGroup,
              const std::string& MessageID, const std::string& UnitFileName,
              const std::string& RemoteComputer) noexcept
{
    try {
        ZorvLink_AddDebug(ZorvLinkDetail::SenderClassName(Sender).c_str(), MessageStr.c_str(), MessageType,
                          MessageGroup.c_str(), MessageID.c_str(), UnitFileName.c_str(), RemoteComputer.c_str());
    } catch (...) {
        // A sender whose ClassName throws, or no memory for the name: tracing gives way.
    }
}

inline void AddDebug(std::nullptr_t, const std::string& MessageStr, int32_t MessageType,
                     const std::string& MessageGroup, const std::string& MessageID, const std::string& UnitFileName,
                     const std::string& RemoteComputer) noexcept
{
    ZorvLink_AddDebug("", MessageStr.c_str(), MessageType, MessageGroup.c_str(), MessageID.c_str(),
                      UnitFileName.c_str(), RemoteComputer.c_str());
}
#endif
