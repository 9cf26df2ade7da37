#include "app/startup.h"

int main(int argc, char **argv)
{
    return runZemira(argc, argv);
}
