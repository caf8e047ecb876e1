function value = osmericJobWait(job)
%OSMERICJOBWAIT  The end of a read or write started by osmericReadStart or osmericWriteStart.
%   value = osmericJobWait(job) waits for the job and returns the block it
%   read ([] for a write); the job's error (Osmeric:badInput or
%   Osmeric:writeFailed, naming the file) is raised here.

  if isempty(job.id)
    value = job.value;
  else
    value = osmericBlocks('wait', job.id);
  end
end
