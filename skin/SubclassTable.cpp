#include "skin/SubclassTable.h"

// Built during static initialisation, before the application object runs; gone at exit.
SubclassTable g_subclassTable;
