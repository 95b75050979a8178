/* Runs one host command through the shell. */
'exit 0'
exit rc
