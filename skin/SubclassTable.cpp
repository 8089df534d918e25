#include "skin/SubclassTable.h"

// Built during static initialisation, after the application object and before the socket
// library guard and GDI+ (see app/Main.cpp for the order); destroyed in reverse at exit.
SubclassTable g_subclassTable __attribute__((init_priority(300)));
