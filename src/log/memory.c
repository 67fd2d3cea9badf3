/* upgradelog.dll: memset and memcpy of its own.
 *
 * GCC emits calls to memset and memcpy for large zeroed or copied objects,
 * even in freestanding code. The DLL links no C run-time, so it brings its
 * own. Built with -fno-tree-loop-distribute-patterns, so these loops are not
 * turned back into calls to themselves. */
#include <stddef.h>

void *memset(void *destination, int value, size_t count)
{
    unsigned char *d = destination;
    while (count-- > 0)
        *d++ = (unsigned char)value;
    return destination;
}

void *memcpy(void *destination, const void *source, size_t count)
{
    unsigned char *d = destination;
    const unsigned char *s = source;
    while (count-- > 0)
        *d++ = *s++;
    return destination;
}
