-- Wrong codes are counted: a challenge or an e-mailed code is spent after a few misses, so that
-- six digits cannot be guessed by trying them all.
alter table auth.mfa_challenges add column failed_attempts int not null default 0;
alter table auth.one_time_tokens add column failed_attempts int not null default 0;
