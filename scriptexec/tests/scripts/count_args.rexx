/* Ends with the number of arguments as its return code. */
exit arg()
