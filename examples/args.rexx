/* Run as: scriptexec args.rexx one 'two words' ''
   Says each argument and the process that started scriptexec, and returns the number of
   arguments, which becomes scriptexec's exit status: echo $? shows it. */
say 'started by process' SysGetPPid()
do i = 1 to arg()
  say 'argument' i 'is "'arg(i)'", of length' length(arg(i))
end
return arg()
