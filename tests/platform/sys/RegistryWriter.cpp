// Writes into the registry named by ZORVANE_REGISTRY from a process of its own, so that tests
// can run several writers against one file: registry_writer <tag> <count>.

#include "Registry.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    AnsiString tag = argv[1];
    int count = std::atoi(argv[2]);
    try {
        for (int i = 0; i < count; ++i) {
            TRegistry reg;
            reg.SetRootKey(HKEY_LOCAL_MACHINE);
            if (!reg.OpenKey("\\Software\\Race\\" + tag + "\\" + IntToStr(i), true))
                return 3;
            reg.WriteInteger("Index", i);
            if (!reg.OpenKey("\\Software\\Race", true))
                return 3;
            reg.WriteString(tag + IntToStr(i), tag);
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        return 1;
    }
    return 0;
}
