// Build-time tool: adds a file to a program as a resource.
//   zorvane_rc <program> <type> <id> <file>

#include "Resource.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <program> <type> <id> <file>\n", argv[0]);
        return 2;
    }
    try {
        std::ifstream in(argv[4], std::ios::binary);
        if (!in) throw EFOpenError(AnsiString("Cannot open file ") + argv[4]);
        std::stringstream data;
        data << in.rdbuf();
        WriteResource(argv[1], argv[2], StrToInt(argv[3]), data.str());
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.Message().c_str());
        return 1;
    }
    return 0;
}
