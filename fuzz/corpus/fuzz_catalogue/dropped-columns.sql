drop table tags;
create table tags (code);
