/* Runs a command that reads standard input and reports its status. */
'cat'
say 'rc:' rc
exit rc
