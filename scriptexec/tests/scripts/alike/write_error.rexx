/* Runs a command that writes to standard error and reports its status. */
'echo e 1>&2'
say 'rc:' rc
exit rc
