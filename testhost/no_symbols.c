/* libmex and libmat of the test host: the plug-in names them among the
   libraries it loads but uses nothing from them. */
int osmeric_test_host_placeholder;
