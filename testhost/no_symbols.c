/* libmex and libmat of the test host: the plug-in names them among the
   libraries it loads but uses nothing from them. Each gets a placeholder of
   its own name, since one global defined in both is an ODR violation. */
#define OSMERIC_PLACEHOLDER_(library) osmeric_test_host_##library##_placeholder
#define OSMERIC_PLACEHOLDER(library) OSMERIC_PLACEHOLDER_(library)
int OSMERIC_PLACEHOLDER(OSMERIC_TEST_HOST_LIBRARY);
