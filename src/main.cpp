#include "app/Application.h"
#include "core/MediaBackend.h"

int main(int argc, char** argv)
{
    vesk::chooseMediaBackend();
    return vesk::runApplication(argc, argv);
}
