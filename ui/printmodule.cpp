// The print module (lexoria-print): printing and its preview with Qt Print
// Support, which the program loads when printing is first asked for.
#include "ui/moduleexport.h"
#include "ui/printing.h"

LEXORIA_SERVICE_MODULE_VERSION();

LEXORIA_MODULE_EXPORT lexoria::PrintService *lexoria_open_print_service(
    lexoria::Prompter &prompter, const lexoria::PreviewPages &pages)
{
    return new lexoria::Printing(prompter, pages);
}
