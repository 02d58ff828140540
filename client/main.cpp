// CVSMS: the Corvane SMS client.
#include "client/shell/ClientProgram.h"
#include "client/shell/ShellApplication.h"

// Creates the application, lets initialiseApplication set it up, and returns runClient's exit
// code.
int main(int argc, char** argv)
{
    corvane::shell::ShellApplication app(argc, argv);
    corvane::shell::initialiseApplication(app);
    return corvane::shell::runClient(app);
}
