/* Ends with the return code given as the only argument. */
exit arg(1)
