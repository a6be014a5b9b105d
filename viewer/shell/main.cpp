// Orvane: the radio-facsimile schedule viewer.
#include "COrvaneApp.h"

int main(int argc, char **argv)
{
    return orvane::runViewer(argc, argv);
}
