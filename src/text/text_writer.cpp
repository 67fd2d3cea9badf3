// upgradelog.dll (upgradelog_text): TextWriter's numbers and patterns, out of line for the DLL's size.
#include "text/text_writer.h"

namespace upgradelog {

void TextWriter::Number(std::uint32_t value, int width) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = count; i < width; ++i) Put('0');
    while (count > 0) Put(digits[--count]);
}

void TextWriter::Fill(const char* pattern, const std::uint32_t* numbers) {
    for (; *pattern != '\0'; ++pattern)
        if (*pattern >= 1 && *pattern <= 4)
            Number(*numbers++, *pattern);
        else
            Put(*pattern);
}

}  // namespace upgradelog
