// Build-time tool: compiles a type library description into its binary form.
//   zorvane_tlbgen <description> <output.tlb>

#include "TypeLib.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// Reads the whole description file in binary mode, parses it and writes the compiled binary over
// the output file. A wrong argument count prints the usage line and exits with 2. Any Exception is
// printed after the input's name and exits with 1. That covers an unopenable input, a description
// error naming its line, or an output that cannot be created or written.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <description> <output.tlb>\n", argv[0]);
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) throw EFOpenError(AnsiString("Cannot open file ") + argv[1]);
        std::stringstream text;
        text << in.rdbuf();
        std::string bytes = WriteTypeLibBinary(ParseTypeLibDescription(text.str()));
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) throw EFCreateError(AnsiString("Cannot create file ") + argv[2]);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.Message().c_str());
        return 1;
    }
    return 0;
}
