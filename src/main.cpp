#include "app/Application.h"

int main(int argc, char** argv)
{
    return vesk::runApplication(argc, argv);
}
