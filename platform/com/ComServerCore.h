#pragma once
// What activation needs to know of this process's own server side.

#include "ObjBase.h"

namespace ComServerCore {

// This process's class object or active object for clsid, with a reference; null when none.
IUnknown* FindClassObject(REFCLSID clsid);
IUnknown* FindActiveObject(REFCLSID clsid);

} // namespace ComServerCore
